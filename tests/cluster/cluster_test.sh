#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The segment recipes across machines, on real daemons brought up here and
# taken down after, failure or not:
# - scripts/parallel-filter through GNU parallel's --sshlogin to an sshd on
#   127.0.0.1 on a port of its own, logging in as a user of the test's own
#   who cannot read the source's folder (so the source must travel as a
#   file), with keys made here;
# - scripts/slurm-filter on a Slurm cluster of its own: slurmctld and three
#   slurmd node names on this host, its own slurm.conf, munge key and socket
#   in the test's folder, process tracking by process group and no task
#   plug-in, so neither systemd nor cgroups are needed.
# Each join equals a single quorvel run; a failed job fails the run with
# quorvel's status and message; a signal stops the remote jobs and removes
# their files. Runs as root (it adds a user and starts sshd).
# Usage: cluster_test.sh QUORVEL
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "cluster_test.sh runs as root"; exit 1; }
quorvel_build=$(realpath "$1")
scripts=$(realpath "$(dirname "$0")/../../scripts")
for tool in ffmpeg parallel rsync mkvmerge /usr/sbin/sshd munged slurmctld slurmd sbatch sinfo; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (make cluster-test installs it)"; exit 1; }
done
work=$(mktemp -d /tmp/quorvel-cluster.XXXXXX)
chmod 755 "$work"
user=qvcluster$$
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  # Jobs' processes of the test user, by their ids.
  if id "$user" >/dev/null 2>&1; then
    for pid in $(ps -o pid= -u "$user" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
    userdel -r "$user" >/dev/null 2>&1 || userdel "$user" || true
  fi
  rm -rf -- "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Outside programs get a timeout, and one logged retry on a hang.
run() {
  local status=0
  timeout 600 "$@" || status=$?
  [ "$status" -eq 124 ] || return "$status"
  echo "retrying after a hang: $*" >&2
  timeout 600 "$@"
}
# A port no socket here uses, not handed out before: sets $port.
chosen=" "
free_port() {
  local p
  for p in $(shuf -i 20000-60000 -n 200); do
    [[ $chosen == *" $p "* ]] && continue
    [ -z "$(ss -Htan "( sport = :$p )" 2>/dev/null)" ] || continue
    chosen+="$p "
    port=$p
    return
  done
  echo "FAIL: no free port"
  exit 1
}
frames() { ffmpeg -nostdin -v error -i "$1" -fps_mode passthrough -f framemd5 - | grep -v '^#' | awk -F, '{print $6}'; }

# Programs every user may run; the source in a folder only root reads.
mkdir -p "$work/bin" "$work/private" "$work/out" "$work/logs"
chmod 755 "$work/bin" "$work/out"
chmod 700 "$work/private"
chmod 1777 "$work/logs"
cp "$quorvel_build" "$work/bin/quorvel"
cat >"$work/bin/fail-quorvel" <<'FAIL'
#!/usr/bin/env bash
cat >/dev/null
echo "fail-quorvel: the frame store is full" >&2
exit 3
FAIL
cat >"$work/bin/slow-quorvel" <<SLOW
#!/usr/bin/env bash
echo \$\$ >>"$work/logs/slow"
exec sleep 300
SLOW
chmod 755 "$work/bin/"*
cd "$work/private"
run "$work/bin/quorvel" --demo demo >/dev/null
run ffmpeg -nostdin -v error -i demo/sample.y4m -vf crop=320:180:220:40 -c:v libx264 -preset veryfast -crf 12 \
  -x264-params open-gop=1:keyint=8:min-keyint=8:scenecut=0:bframes=3 source.mkv
run ffmpeg -nostdin -v error -i source.mkv -f yuv4mpegpipe - | "$work/bin/quorvel" --quiet --blur-threshold=70 - - |
  ffmpeg -nostdin -v error -f yuv4mpegpipe -i - -c:v ffv1 single.mkv
frames single.mkv >single.md5
[ "$(wc -l <single.md5)" -eq 24 ] || fail "a single run gave $(wc -l <single.md5) frames"

# ---- GNU parallel over ssh
useradd -m -d "$work/home" -s /bin/bash "$user"
# No password, and not locked: sshd without PAM refuses locked accounts.
usermod -p "*" "$user"
ssh-keygen -q -t ed25519 -N '' -f "$work/key"
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
install -d -o "$user" -m 700 "$work/home/.ssh"
install -o "$user" -m 600 "$work/key.pub" "$work/home/.ssh/authorized_keys"
free_port
cat >"$work/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile .ssh/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
AllowUsers $user
MaxStartups 50
MaxSessions 50
EOF
mkdir -p /run/sshd
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
pids+=($!)
ssh_command="ssh -p $port -i $work/key -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
up=0
for _ in $(seq 100); do
  if timeout 10 $ssh_command "$user@127.0.0.1" true 2>/dev/null; then up=1; break; fi
  sleep 0.2
done
[ "$up" -eq 1 ] || { echo "FAIL: sshd did not come up: $(cat "$work/sshd.log")"; exit 1; }
login="2/$ssh_command $user@127.0.0.1"
! timeout 10 $ssh_command "$user@127.0.0.1" cat "$work/private/source.mkv" >/dev/null 2>&1 ||
  fail "the remote user can read the source's folder"

cd "$work/out"
# Two jobs there, one here: equal to a single run.
if QUORVEL=$work/bin/quorvel run "$scripts/parallel-filter" --segment-frames=5 --sshlogin="$login,1/:" \
  "$work/private/source.mkv" ssh.mkv -- --blur-threshold=70 2>ssh.log; then
  frames ssh.mkv >ssh.md5
  cmp -s ssh.md5 "$work/private/single.md5" || fail "over ssh: the join differs from a single run"
  grep -q "24 frames in 5 segments" ssh.log || fail "over ssh: $(cat ssh.log)"
else
  fail "over ssh: $(cat ssh.log)"
fi
# The same, all on the remote, from an sshloginfile.
printf '%s\n' "# the test's sshd" "$login" >logins
if QUORVEL=$work/bin/quorvel run "$scripts/parallel-filter" --segment-frames=7 --sshloginfile=logins \
  "$work/private/source.mkv" file.mkv -- --blur-threshold=70 2>file.log; then
  frames file.mkv | cmp -s - "$work/private/single.md5" || fail "sshloginfile: the join differs from a single run"
else
  fail "sshloginfile: $(cat file.log)"
fi
# A quorvel the remote cannot run is found before any work starts.
cp "$work/bin/quorvel" "$work/private/quorvel"
status=0
QUORVEL=$work/private/quorvel run "$scripts/parallel-filter" --sshlogin="$login" \
  "$work/private/source.mkv" unrun.mkv 2>unrun.log || status=$?
[ "$status" -ne 0 ] && grep -q "$work/private/quorvel is not installed" unrun.log && ! grep -q frames unrun.log ||
  fail "a quorvel the remote cannot run: status $status: $(cat unrun.log)"
# A failed remote job: its own message, quorvel's status, no output.
status=0
QUORVEL=$work/bin/fail-quorvel run "$scripts/parallel-filter" --segment-frames=12 --sshlogin="$login" \
  "$work/private/source.mkv" failed.mkv 2>failed.log || status=$?
[ "$status" -eq 3 ] && grep -q "fail-quorvel: the frame store is full" failed.log ||
  fail "a failed remote job: status $status: $(cat failed.log)"
[ ! -e failed.mkv ] || fail "a failed remote job left an output"
# SIGTERM stops the remote jobs and removes their files.
: >"$work/logs/slow"
chmod 666 "$work/logs/slow"
QUORVEL=$work/bin/slow-quorvel "$scripts/parallel-filter" --segment-frames=12 --sshlogin="$login" \
  "$work/private/source.mkv" slow.mkv 2>slow.log &
pid=$!
for _ in $(seq 600); do [ "$(wc -l <"$work/logs/slow")" -ge 2 ] && break; sleep 0.1; done
[ "$(wc -l <"$work/logs/slow")" -ge 2 ] || fail "the slow remote jobs did not start: $(cat slow.log)"
kill -TERM "$pid"
status=0
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { fail "SIGTERM: the run goes on"; kill -KILL "$pid"; }
wait "$pid" || status=$?
[ "$status" -eq 143 ] && grep -q "stopped by SIGTERM" slow.log || fail "SIGTERM: status $status: $(cat slow.log)"
sleep 1
while read -r job; do
  state=$(ps -o stat= -p "$job" || true)
  [ -z "$state" ] || [[ $state == Z* ]] || fail "SIGTERM: remote job $job still runs"
done <"$work/logs/slow"
left=$(find "$work/home" -maxdepth 1 -name '.parallel-filter.*')
[ -z "$left" ] || fail "SIGTERM: the remote files were left: $left"
[ -z "$(find "$work/out" -maxdepth 1 -name '.parallel-filter.*')" ] || fail "SIGTERM: the work folder was left"
[ ! -e slow.mkv ] || fail "SIGTERM: an output was left"

# ---- Slurm
slurm=$work/slurm
mkdir -p "$slurm/state" "$work/munge"
chmod 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
munged --force --socket="$work/munge/socket" --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" --seed-file="$work/munge/seed" \
  --foreground 2>>"$work/munge/munged.log" &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/munge/socket" ] && break; sleep 0.1; done
[ -S "$work/munge/socket" ] || { echo "FAIL: munged did not start: $(cat "$work/munge/munged.log")"; exit 1; }
free_port
ctld_port=$port
node_ports=()
for _ in 1 2 3; do
  free_port
  node_ports+=("$port")
done
cores=$(nproc)
per_node=$((cores >= 6 ? 2 : 1))
export SLURM_CONF=$slurm/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=quorvel-test
SlurmctldHost=localhost
SlurmctldPort=$ctld_port
AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
ProctrackType=proctrack/pgid
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
StateSaveLocation=$slurm/state
SlurmdSpoolDir=$slurm/spool-%n
SlurmctldPidFile=$slurm/slurmctld.pid
SlurmdPidFile=$slurm/slurmd-%n.pid
SlurmctldLogFile=$slurm/slurmctld.log
SlurmdLogFile=$slurm/slurmd-%n.log
PlugStackConfig=$slurm/plugstack.conf
NodeName=qv1 NodeHostname=localhost NodeAddr=127.0.0.1 Port=${node_ports[0]} CPUs=$per_node State=UNKNOWN
NodeName=qv2 NodeHostname=localhost NodeAddr=127.0.0.1 Port=${node_ports[1]} CPUs=$per_node State=UNKNOWN
NodeName=qv3 NodeHostname=localhost NodeAddr=127.0.0.1 Port=${node_ports[2]} CPUs=$per_node State=UNKNOWN
PartitionName=quorvel Nodes=qv[1-3] Default=YES MaxTime=INFINITE State=UP
EOF
: >"$slurm/plugstack.conf"
slurmctld -D -i -f "$SLURM_CONF" 2>>"$slurm/slurmctld.err" &
pids+=($!)
for n in qv1 qv2 qv3; do
  slurmd -D -N "$n" -f "$SLURM_CONF" 2>>"$slurm/slurmd-$n.err" &
  pids+=($!)
done
# Registration within 60 s, while slurmctld lives.
idle=0 deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ] && kill -0 "${pids[-4]}" 2>/dev/null; do
  idle=$(timeout 5 sinfo -h -N -o '%N %T' 2>/dev/null | grep -c ' idle$' || true)
  [ "$idle" -ge 3 ] && break
  sleep 0.5
done
if [ "$idle" -lt 3 ]; then
  echo "FAIL: the Slurm nodes did not register: $(timeout 10 sinfo -N 2>&1)"
  tail -n 20 "$slurm"/*.log "$slurm"/*.err
  exit 1
fi
if QUORVEL=$work/bin/quorvel run "$scripts/slurm-filter" --segment-frames=5 --cpus-per-task="$per_node" \
  "$work/private/source.mkv" slurm.mkv -- --blur-threshold=70 2>slurm.log; then
  frames slurm.mkv | cmp -s - "$work/private/single.md5" || fail "Slurm: the join differs from a single run"
  grep -q "24 frames in 5 segments" slurm.log || fail "Slurm: $(cat slurm.log)"
else
  fail "Slurm: $(cat slurm.log)"
fi
# A failed task fails the join (not left pending) and the run, with
# quorvel's status and its message.
status=0
QUORVEL=$work/bin/fail-quorvel run "$scripts/slurm-filter" --segment-frames=12 \
  "$work/private/source.mkv" slurm-failed.mkv 2>slurm-failed.log || status=$?
[ "$status" -eq 3 ] && grep -q "fail-quorvel: the frame store is full" slurm-failed.log ||
  fail "Slurm, a failed task: status $status: $(cat slurm-failed.log)"
[ ! -e slurm-failed.mkv ] || fail "Slurm, a failed task left an output"
pending=$(timeout 10 squeue -h -o '%i %j %T' 2>&1 || true)
[ -z "$pending" ] || fail "Slurm: jobs left in the queue: $pending"

[ "$failures" -eq 0 ] || exit 1
echo "over ssh (a user who cannot read the source) and on a 3-node Slurm cluster: joins equal a single run;" \
  "failed jobs, a remote quorvel that cannot run and SIGTERM as they should be"

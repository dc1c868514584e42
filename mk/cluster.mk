# SPDX-License-Identifier: BSD-2-Clause
# The segment recipes across machines, on real daemons that the test starts
# and stops itself: scripts/parallel-filter over GNU parallel's --sshlogin to
# an sshd of its own on 127.0.0.1, and scripts/slurm-filter on a Slurm
# cluster of its own (slurmctld and three slurmd node names on this host,
# with their own munged). As root: it adds a user, for the time of the run.
#   make cluster-test
CLUSTER_PACKAGES := ffmpeg parallel rsync mkvtoolnix openssh-server openssh-client \
                    slurm-wlm munge

.PHONY: cluster-test
cluster-test: deps
	@$(ENSURE) $(CLUSTER_PACKAGES)
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target quorvel
	bash tests/cluster/cluster_test.sh $(BUILD)/cli/quorvel

# scripts/parallel-filter gives the join the source's timestamps with
# mkvmerge; its test in the unit suite needs it too.
.PHONY: segment-deps
segment-deps:
	@$(ENSURE) mkvtoolnix

unit-test: segment-deps

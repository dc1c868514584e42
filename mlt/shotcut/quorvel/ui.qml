// SPDX-License-Identifier: BSD-2-Clause
// The filter's settings: a slider per number, a check box per switch, a
// list per choice, each with the filter's label, tooltip, range and default.
// The library's presets are saved as the panel's presets when the filter is
// first added, as Shotcut's own filters do.
// The instruction set (cpu) is left out: the output is the same at every
// level, and picking one is for measuring the filter, not for editing.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

Item {
    property var defaultParameters: ["blur-threshold", "low-diff-range", "low-diff-threshold", "interlace-level", "interlace-count", "interlace-count2", "skin-protect", "blur-mode2", "blur5x5", "show-strength", "interlace", "interlace-two-pass", "show-interlace", "preview", "threads"]

    property int blur_threshold_default: 50
    property int low_diff_range_default: 0
    property int low_diff_threshold_default: 50
    property int interlace_level_default: 50
    property int interlace_count_default: 50
    property int interlace_count2_default: 50
    property int skin_protect_default: 1
    property int blur_mode2_default: 1
    property int blur5x5_default: 1
    property int show_strength_default: 0
    property int interlace_default: 1
    property int interlace_two_pass_default: 1
    property int show_interlace_default: 0
    property int preview_default: 0
    property int threads_default: 0

    // A choice's entry: the filter takes it by name or by number.
    function choiceIndex(value, names) {
        var index = names.indexOf(value);
        if (index < 0)
            index = parseInt(value);
        return index >= 0 && index < names.length ? index : 0;
    }

    function setControls() {
        blur_threshold_control.value = filter.getDouble("blur-threshold");
        low_diff_range_control.value = filter.getDouble("low-diff-range");
        low_diff_threshold_control.value = filter.getDouble("low-diff-threshold");
        interlace_level_control.value = filter.getDouble("interlace-level");
        interlace_count_control.value = filter.getDouble("interlace-count");
        interlace_count2_control.value = filter.getDouble("interlace-count2");
        skin_protect_control.checked = filter.getDouble("skin-protect") !== 0;
        blur_mode2_control.checked = filter.getDouble("blur-mode2") !== 0;
        blur5x5_control.checked = filter.getDouble("blur5x5") !== 0;
        show_strength_control.checked = filter.getDouble("show-strength") !== 0;
        interlace_control.currentIndex = choiceIndex(filter.get("interlace"), ["off", "on", "auto"]);
        interlace_two_pass_control.checked = filter.getDouble("interlace-two-pass") !== 0;
        show_interlace_control.checked = filter.getDouble("show-interlace") !== 0;
        preview_control.checked = filter.getDouble("preview") !== 0;
        threads_control.value = filter.getDouble("threads");
    }

    width: 350
    height: 500
    Component.onCompleted: {
        if (filter.isNew) {
            filter.set("blur-threshold", blur_threshold_default);
            filter.set("low-diff-range", low_diff_range_default);
            filter.set("low-diff-threshold", low_diff_threshold_default);
            filter.set("interlace-level", interlace_level_default);
            filter.set("interlace-count", interlace_count_default);
            filter.set("interlace-count2", interlace_count2_default);
            filter.set("skin-protect", skin_protect_default);
            filter.set("blur-mode2", blur_mode2_default);
            filter.set("blur5x5", blur5x5_default);
            filter.set("show-strength", show_strength_default);
            filter.set("interlace", interlace_default);
            filter.set("interlace-two-pass", interlace_two_pass_default);
            filter.set("show-interlace", show_interlace_default);
            filter.set("preview", preview_default);
            filter.set("threads", threads_default);
            // The library's presets, as the command's --preset names them:
            // each is the defaults with its own settings changed.
            filter.set("blur-threshold", 75);
            filter.savePreset(defaultParameters, 'photo');
            filter.set("blur-threshold", blur_threshold_default);
            filter.set("blur-mode2", 0);
            filter.set("skin-protect", 0);
            filter.savePreset(defaultParameters, 'line-art');
            filter.set("blur-mode2", blur_mode2_default);
            filter.set("skin-protect", skin_protect_default);
            filter.set("skin-protect", 0);
            filter.savePreset(defaultParameters, 'grey');
            filter.set("skin-protect", skin_protect_default);
            filter.set("interlace", 0);
            filter.savePreset(defaultParameters, 'progressive');
            filter.set("interlace", interlace_default);
            filter.savePreset(defaultParameters);
        }
        setControls();
    }

    GridLayout {
        columns: 3
        anchors.fill: parent
        anchors.margins: 8

        Label {
            text: qsTr('Preset')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.Preset {
            Layout.columnSpan: 2
            parameters: defaultParameters
            onPresetSelected: setControls()
        }

        Label {
            text: qsTr('Blur threshold')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('How strongly to smooth: 0 leaves the picture as it is, 100 smooths the most.')
            }
        }

        Shotcut.SliderSpinner {
            id: blur_threshold_control

            minimumValue: 0
            maximumValue: 100
            decimals: 0
            onValueChanged: filter.set("blur-threshold", value)
        }

        Shotcut.UndoButton {
            onClicked: blur_threshold_control.value = blur_threshold_default
        }

        Label {
            text: qsTr('Flat block size')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('The size of the blocks judged flat or not: 0 = 2x2, 1 = 4x4, 2 = 8x8 pixels.')
            }
        }

        Shotcut.SliderSpinner {
            id: low_diff_range_control

            minimumValue: 0
            maximumValue: 2
            decimals: 0
            onValueChanged: filter.set("low-diff-range", value)
        }

        Shotcut.UndoButton {
            onClicked: low_diff_range_control.value = low_diff_range_default
        }

        Label {
            text: qsTr('Flatness threshold')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('How flat a block must be to be smoothed. It acts almost as a switch: 0 smooths nothing, 1 or 2 already give flat areas all their smoothing, higher values only soften edges more.')
            }
        }

        Shotcut.SliderSpinner {
            id: low_diff_threshold_control

            minimumValue: 0
            maximumValue: 100
            decimals: 0
            onValueChanged: filter.set("low-diff-threshold", value)
        }

        Shotcut.UndoButton {
            onClicked: low_diff_threshold_control.value = low_diff_threshold_default
        }

        Label {
            text: qsTr('Comb strength')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('How strong a vertical comb must be to count as interlacing.')
            }
        }

        Shotcut.SliderSpinner {
            id: interlace_level_control

            minimumValue: 0
            maximumValue: 100
            decimals: 0
            onValueChanged: filter.set("interlace-level", value)
        }

        Shotcut.UndoButton {
            onClicked: interlace_level_control.value = interlace_level_default
        }

        Label {
            text: qsTr('Comb count')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('How many combs, in tens, make a frame interlaced. At the default, grainy progressive footage may be judged interlaced: set interlace to auto or off for progressive footage.')
            }
        }

        Shotcut.SliderSpinner {
            id: interlace_count_control

            minimumValue: 0
            maximumValue: 100
            decimals: 0
            onValueChanged: filter.set("interlace-count", value)
        }

        Shotcut.UndoButton {
            onClicked: interlace_count_control.value = interlace_count_default
        }

        Label {
            text: qsTr('Even-field comb count')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('With the two-pass check on, a frame judged interlaced counts as progressive after all when its even field alone, rebuilt without the odd rows, still shows more than this many combs, in units of 170.')
            }
        }

        Shotcut.SliderSpinner {
            id: interlace_count2_control

            minimumValue: 0
            maximumValue: 100
            decimals: 0
            onValueChanged: filter.set("interlace-count2", value)
        }

        Shotcut.UndoButton {
            onClicked: interlace_count2_control.value = interlace_count2_default
        }

        Label {
            text: qsTr('Protect skin tones')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Leave skin tones unsmoothed. Neutral mid-grey (luma 1400..3000, limited 8-bit Y 91..176) counts as skin too, so mono and grey areas are not smoothed there: turn it off for such footage.')
            }
        }

        CheckBox {
            id: skin_protect_control

            onClicked: filter.set("skin-protect", checked ? 1 : 0)
        }

        Shotcut.UndoButton {
            onClicked: {
                skin_protect_control.checked = skin_protect_default !== 0;
                filter.set("skin-protect", skin_protect_default);
            }
        }

        Label {
            text: qsTr('Weighted smoothing')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Weighted smoothing instead of the threshold average. It lightens thin dark lines and darkens the pixels beside them: turn it off for line art and cartoons (the threshold average leaves pixels of strength 4093 and up alone, the strength view\'s whitest).')
            }
        }

        CheckBox {
            id: blur_mode2_control

            onClicked: filter.set("blur-mode2", checked ? 1 : 0)
        }

        Shotcut.UndoButton {
            onClicked: {
                blur_mode2_control.checked = blur_mode2_default !== 0;
                filter.set("blur-mode2", blur_mode2_default);
            }
        }

        Label {
            text: qsTr('5x5 neighbourhood')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Compare each pixel with the pixels two steps away as well, a 5x5 neighbourhood instead of 3x3: flat areas come out smoother.')
            }
        }

        CheckBox {
            id: blur5x5_control

            onClicked: filter.set("blur5x5", checked ? 1 : 0)
        }

        Shotcut.UndoButton {
            onClicked: {
                blur5x5_control.checked = blur5x5_default !== 0;
                filter.set("blur5x5", blur5x5_default);
            }
        }

        Label {
            text: qsTr('Show strength map')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Output the strength map instead of the picture: the whiter, the more a pixel is smoothed.')
            }
        }

        CheckBox {
            id: show_strength_control

            onClicked: filter.set("show-strength", checked ? 1 : 0)
        }

        Shotcut.UndoButton {
            onClicked: {
                show_strength_control.checked = show_strength_default !== 0;
                filter.set("show-strength", show_strength_default);
            }
        }

        Label {
            text: qsTr('Interlace')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Detect interlaced frames and smooth them field by field. Auto: as the source says, off for frames marked progressive; on: every frame is checked; off: every frame is smoothed as one picture.')
            }
        }

        Shotcut.ComboBox {
            id: interlace_control

            model: [qsTr('Off'), qsTr('On'), qsTr('Auto')]
            onActivated: filter.set("interlace", ["0", "1", "auto"][currentIndex])
        }

        Shotcut.UndoButton {
            onClicked: {
                interlace_control.currentIndex = interlace_default;
                filter.set("interlace", interlace_default);
            }
        }

        Label {
            text: qsTr('Two-pass interlace check')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Confirm the interlace judgement on the even field.')
            }
        }

        CheckBox {
            id: interlace_two_pass_control

            onClicked: filter.set("interlace-two-pass", checked ? 1 : 0)
        }

        Shotcut.UndoButton {
            onClicked: {
                interlace_two_pass_control.checked = interlace_two_pass_default !== 0;
                filter.set("interlace-two-pass", interlace_two_pass_default);
            }
        }

        Label {
            text: qsTr('Show comb map')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Output the comb map instead of the picture, red where the frame is judged interlaced; only in preview and with interlace on.')
            }
        }

        CheckBox {
            id: show_interlace_control

            onClicked: filter.set("show-interlace", checked ? 1 : 0)
        }

        Shotcut.UndoButton {
            onClicked: {
                show_interlace_control.checked = show_interlace_default !== 0;
                filter.set("show-interlace", show_interlace_default);
            }
        }

        Label {
            text: qsTr('Preview')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('The output is a preview, not being saved: the comb map is shown only then.')
            }
        }

        CheckBox {
            id: preview_control

            onClicked: filter.set("preview", checked ? 1 : 0)
        }

        Shotcut.UndoButton {
            onClicked: {
                preview_control.checked = preview_default !== 0;
                filter.set("preview", preview_default);
            }
        }

        Label {
            text: qsTr('Threads')
            Layout.alignment: Qt.AlignRight

            Shotcut.HoverTip {
                text: qsTr('Threads to filter on, 0 = one per core; counts above 64 (and 0 on more cores) run on 64. The output is the same for every count.')
            }
        }

        Shotcut.SliderSpinner {
            id: threads_control

            minimumValue: 0
            maximumValue: 1024
            decimals: 0
            onValueChanged: filter.set("threads", value)
        }

        Shotcut.UndoButton {
            onClicked: threads_control.value = threads_default
        }

        Item {
            Layout.fillHeight: true
        }
    }
}

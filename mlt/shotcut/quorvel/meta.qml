// SPDX-License-Identifier: BSD-2-Clause
import QtQuick 2.0
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr("Luma Smoothing (quorvel)")
    keywords: qsTr('denoise smooth luma skin', 'search keywords for the Luma Smoothing video filter') + ' quorvel'
    mlt_service: 'quorvel'
    qml: 'ui.qml'
}

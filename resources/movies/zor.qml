// The intro movie, shipped as bin/zor.swf: rings spread from the middle of a night-blue field like
// a call going out, the name "VantrelQV" fades in over a teal line, then a short line under it.
// About four and a half seconds; the player starts it through `playing` and learns its end the
// same way.
import QtQuick

Rectangle {
    id: root
    width: 640
    height: 400

    property bool playing: false
    property bool loop: false
    signal command(string command, string argument)

    gradient: Gradient {
        GradientStop { position: 0.0; color: "#13223a" }
        GradientStop { position: 1.0; color: "#0a1221" }
    }

    component Ring: Rectangle {
        property real grow: 0
        anchors.centerIn: parent
        width: Math.min(root.width, root.height) * (0.2 + 1.1 * grow)
        height: width
        radius: width / 2
        color: "transparent"
        border.color: "#2ec4b6"
        border.width: 2
        opacity: grow > 0 ? (1 - grow) * 0.8 : 0
    }

    Ring { id: ring1 }
    Ring { id: ring2 }
    Ring { id: ring3 }

    Text {
        id: title
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -24 + 14 * (1 - opacity)
        text: "VantrelQV"
        color: "#e8f1fb"
        font.family: "DejaVu Sans"
        font.pixelSize: Math.max(24, root.height / 7)
        font.bold: true
        font.letterSpacing: 3
        opacity: 0
    }

    Rectangle {
        id: underline
        property real reveal: 0
        anchors.top: title.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: title.width * reveal
        height: 3
        radius: 1.5
        color: "#2ec4b6"
    }

    Text {
        id: tagline
        anchors.top: underline.bottom
        anchors.topMargin: 14
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Private conversations, person to person"
        color: "#8ba3c2"
        font.family: "DejaVu Sans"
        font.pixelSize: Math.max(11, root.height / 25)
        opacity: 0
    }

    SequentialAnimation {
        id: show
        PropertyAction { targets: [title, tagline]; property: "opacity"; value: 0 }
        PropertyAction { target: underline; property: "reveal"; value: 0 }
        PropertyAction { targets: [ring1, ring2, ring3]; property: "grow"; value: 0 }
        ParallelAnimation {
            NumberAnimation {
                target: ring1; property: "grow"; to: 1; duration: 1800
                easing.type: Easing.OutCubic
            }
            SequentialAnimation {
                PauseAnimation { duration: 350 }
                NumberAnimation {
                    target: ring2; property: "grow"; to: 1; duration: 1800
                    easing.type: Easing.OutCubic
                }
            }
            SequentialAnimation {
                PauseAnimation { duration: 700 }
                NumberAnimation {
                    target: ring3; property: "grow"; to: 1; duration: 1800
                    easing.type: Easing.OutCubic
                }
            }
            SequentialAnimation {
                PauseAnimation { duration: 500 }
                NumberAnimation {
                    target: title; property: "opacity"; to: 1; duration: 1400
                    easing.type: Easing.InOutQuad
                }
            }
            SequentialAnimation {
                PauseAnimation { duration: 1300 }
                NumberAnimation {
                    target: underline; property: "reveal"; to: 1; duration: 700
                    easing.type: Easing.OutQuad
                }
            }
        }
        NumberAnimation { target: tagline; property: "opacity"; to: 1; duration: 600 }
        PauseAnimation { duration: 1400 }

        // Only a natural end arrives here, never a stop().
        onFinished: {
            if (root.loop && root.playing)
                Qt.callLater(function() { if (root.playing) show.restart(); });
            else
                root.playing = false;
        }
    }

    onPlayingChanged: {
        if (playing)
            show.restart();
        else
            show.stop();
    }
}

// The lock movie, shipped as bin/zor_locked.swf: a padlock on the night-blue field with a slow
// teal pulse around it, and an Unlock control that sends the command "unlock" with the argument
// "UNLOCK" (the lock view then checks the password box, as Enter does). One pulse takes about
// three seconds; the player asks for looping.
import QtQuick

Rectangle {
    id: root
    width: 213
    height: 96

    property bool playing: false
    property bool loop: false
    signal command(string command, string argument)

    gradient: Gradient {
        GradientStop { position: 0.0; color: "#13223a" }
        GradientStop { position: 1.0; color: "#0a1221" }
    }

    Item {
        id: lock
        width: 48
        height: 56
        x: 22
        anchors.verticalCenter: parent.verticalCenter

        Rectangle {
            id: pulse
            property real grow: 0
            anchors.centerIn: body
            width: 40 + 44 * grow
            height: width
            radius: width / 2
            color: "transparent"
            border.color: "#2ec4b6"
            border.width: 2
            opacity: grow > 0 ? (1 - grow) * 0.7 : 0
        }

        // The shackle: the upper half of a ring, with its legs running into the body.
        Item {
            id: shackleClip
            x: 10
            y: 2
            width: 28
            height: 16
            clip: true
            Rectangle {
                width: 28
                height: 28
                radius: 14
                color: "transparent"
                border.color: "#e8f1fb"
                border.width: 4
            }
        }
        Rectangle { x: 10; y: 16; width: 4; height: 10; color: "#e8f1fb" }
        Rectangle { x: 34; y: 16; width: 4; height: 10; color: "#e8f1fb" }

        Rectangle {
            id: body
            x: 4
            y: 24
            width: 40
            height: 30
            radius: 6
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#e8f1fb" }
                GradientStop { position: 1.0; color: "#b9c9dc" }
            }
            Rectangle {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -3
                width: 8
                height: 8
                radius: 4
                color: "#1b2d4a"
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 15
                width: 3
                height: 8
                radius: 1.5
                color: "#1b2d4a"
            }
        }
    }

    Text {
        id: title
        x: 88
        y: 18
        text: "Locked"
        color: "#e8f1fb"
        font.family: "DejaVu Sans"
        font.pixelSize: 17
        font.bold: true
        font.letterSpacing: 1
    }

    Rectangle {
        id: unlock
        x: 88
        y: 50
        width: 104
        height: 28
        radius: 14
        color: area.pressed ? "#1e8f86" : (area.containsMouse ? "#2ec4b6" : "#1b2d4a")
        border.color: "#2ec4b6"
        border.width: 1.5

        Text {
            anchors.centerIn: parent
            text: "Unlock"
            color: area.containsMouse ? "#0a1221" : "#e8f1fb"
            font.family: "DejaVu Sans"
            font.pixelSize: 13
            font.bold: true
        }

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.command("unlock", "UNLOCK")
        }
    }

    SequentialAnimation {
        id: breathe
        PropertyAction { target: pulse; property: "grow"; value: 0 }
        NumberAnimation {
            target: pulse; property: "grow"; to: 1; duration: 2200
            easing.type: Easing.OutCubic
        }
        PauseAnimation { duration: 800 }

        // Only a natural end arrives here, never a stop().
        onFinished: {
            if (root.loop && root.playing)
                Qt.callLater(function() { if (root.playing) breathe.restart(); });
            else
                root.playing = false;
        }
    }

    onPlayingChanged: {
        if (playing)
            breathe.restart();
        else
            breathe.stop();
    }
}

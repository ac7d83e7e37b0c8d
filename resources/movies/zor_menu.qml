// The launcher's menu movie, shipped as launcher/ZOR_Menu.swf: the name over a night-blue field
// with a ring spreading behind it, then three buttons slide in. Each button sends the launcher a
// command whose argument is "QUICKSTART", "LAUNCH" or "QUIT".
import QtQuick

Rectangle {
    id: root
    width: 300
    height: 400

    property bool playing: false
    property bool loop: false
    signal command(string command, string argument)

    gradient: Gradient {
        GradientStop { position: 0.0; color: "#13223a" }
        GradientStop { position: 1.0; color: "#0a1221" }
    }

    Rectangle {
        id: ring
        property real grow: 1
        x: root.width / 2 - width / 2
        y: 92 - height / 2
        width: 60 + 200 * grow
        height: width
        radius: width / 2
        color: "transparent"
        border.color: "#2ec4b6"
        border.width: 2
        opacity: (1 - grow) * 0.8
    }

    Text {
        id: title
        anchors.horizontalCenter: parent.horizontalCenter
        y: 64
        text: "VantrelQV"
        color: "#e8f1fb"
        font.family: "DejaVu Sans"
        font.pixelSize: 38
        font.bold: true
        font.letterSpacing: 2
    }

    Rectangle {
        id: underline
        anchors.top: title.bottom
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        width: title.width
        height: 3
        radius: 1.5
        color: "#2ec4b6"
    }

    Text {
        anchors.top: underline.bottom
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Private conversations, person to person"
        color: "#8ba3c2"
        font.family: "DejaVu Sans"
        font.pixelSize: 12
    }

    // A glow-pair button: a quiet face with a bright twin that shows while the pointer is over it.
    component MenuButton: Item {
        id: button
        property string label
        property string commandText
        property real slide: 0
        signal activated()

        width: 220
        height: 48
        x: (root.width - width) / 2 + slide * root.width
        opacity: 1 - Math.abs(slide)

        Rectangle {
            anchors.fill: parent
            radius: 10
            color: "#1b2d4a"
            border.color: "#2c466e"
            border.width: 1
        }
        Rectangle {
            id: glow
            anchors.fill: parent
            radius: 10
            color: "#23405f"
            border.color: "#7ffff0"
            border.width: 2
            visible: mouse.containsMouse
        }
        Text {
            anchors.centerIn: parent
            text: button.label
            color: mouse.containsMouse ? "#7ffff0" : "#e8f1fb"
            font.family: "DejaVu Sans"
            font.pixelSize: 17
            font.bold: true
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: button.activated()
        }
        onActivated: root.command("FSCommand", commandText)
    }

    MenuButton {
        id: quickStartButton
        objectName: "quickStartButton"
        y: 176
        label: "Quick Start Guide"
        commandText: "QUICKSTART"
    }
    MenuButton {
        id: launchButton
        objectName: "launchButton"
        y: 240
        label: "Start VantrelQV"
        commandText: "LAUNCH"
    }
    MenuButton {
        id: quitButton
        objectName: "quitButton"
        y: 304
        label: "Quit"
        commandText: "QUIT"
    }

    SequentialAnimation {
        id: entrance
        PropertyAction { target: ring; property: "grow"; value: 0 }
        PropertyAction { targets: [quickStartButton, launchButton, quitButton]; property: "slide"; value: 1 }
        NumberAnimation { target: ring; property: "grow"; to: 1; duration: 900; easing.type: Easing.OutCubic }
        NumberAnimation { target: quickStartButton; property: "slide"; to: 0; duration: 260; easing.type: Easing.OutCubic }
        NumberAnimation { target: launchButton; property: "slide"; to: 0; duration: 260; easing.type: Easing.OutCubic }
        NumberAnimation { target: quitButton; property: "slide"; to: 0; duration: 260; easing.type: Easing.OutCubic }
        onFinished: root.playing = false
    }

    onPlayingChanged: {
        if (playing)
            entrance.restart();
        else if (entrance.running)
            entrance.complete();
    }
}

// A short movie for the player's tests: a coloured field that plays for a moment, sends one
// command on the way and then ends (or starts over while `loop` is set).
import QtQuick

Rectangle {
    id: root
    width: 64
    height: 48
    color: "#1f6fbf"

    property bool playing: false
    property bool loop: false
    signal command(string command, string argument)

    Timer {
        id: signalTimer
        interval: 100
        running: root.playing
        onTriggered: root.command("FSCommand", "UNLOCK")
    }
    Timer {
        interval: 300
        running: root.playing
        onTriggered: {
            if (root.loop) {
                signalTimer.restart();
                restart();
            } else {
                root.playing = false;
            }
        }
    }
}

import QtQuick
import QtQuick.Shapes

// The sleep timer's stopwatch of the speech and audiobook players, filled while a timer runs and outlined
// otherwise. The icon font has only the filled face, so both are drawn from the stopwatch outlines of the
// Pictogrammers Material Design Icons ("timer" and "timer-outline", Apache 2.0), laid out on their 24-unit grid.
Shape {
    id: root
    property bool filled: false
    property real size: 24
    property color color: "black"
    width: size
    height: size
    antialiasing: true
    layer.enabled: true
    layer.samples: 4
    Accessible.ignored: true
    ShapePath {
        scale: Qt.size(root.size / 24, root.size / 24)
        strokeWidth: -1
        fillColor: root.color
        fillRule: ShapePath.WindingFill
        PathSvg {
            path: root.filled
                  ? "m19.03 7.39 1.42-1.42c-.45-.51-.9-.97-1.41-1.41L17.62 6c-1.55-1.26-3.5-2-5.62-2a9 9 0 0 0 0 18c5 0 9-4.03 9-9 0-2.12-.74-4.07-1.97-5.61M13 14h-2V7h2v7m2-13H9v2h6V1z"
                  : "M12 20a7 7 0 0 1-7-7 7 7 0 0 1 7-7 7 7 0 0 1 7 7 7 7 0 0 1-7 7m7.03-12.61 1.42-1.42c-.45-.51-.9-.97-1.41-1.41L17.62 6c-1.55-1.26-3.5-2-5.62-2a9 9 0 0 0-9 9 9 9 0 0 0 9 9c5 0 9-4.03 9-9 0-2.12-.74-4.07-1.97-5.61M11 14h2V8h-2m4-7H9v2h6V1z"
        }
    }
}

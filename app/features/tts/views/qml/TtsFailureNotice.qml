import QtQuick
import Velmora.L10n
import Velmora.Components
import Velmora.Tts

// Speech paused because its engine failed twice on a paragraph: which engine, its own words (plain text, never
// rich), and the ways to another voice. Shown only while TtsPlayback says so.
Column {
    id: notice
    objectName: "ttsFailureNotice"
    // The sheet colours of the bar or the player (text, textSecondary, accent).
    property var colors: ({ text: "black", textSecondary: "#666", accent: "#b5793e" })
    property real textScale: 1
    visible: TtsPlayback.failed
    spacing: 2

    component Link: Text {
        textFormat: Text.PlainText
        signal tapped()
        font.underline: true
        font.pixelSize: 13 * notice.textScale
        color: notice.colors.accent
        MouseArea {
            anchors.fill: parent
            anchors.margins: -8
            cursorShape: Qt.PointingHandCursor
            onClicked: parent.tapped()
        }
        Accessible.role: Accessible.Button
        Accessible.name: text
    }

    Text {
        objectName: "ttsFailureText"
        width: notice.width - notice.leftPadding - notice.rightPadding
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: TtsPlayback.failureEngine !== ""
              ? AppLocalizations.of.tr("ttsSpeechFailed", TtsPlayback.failureEngine)
              : AppLocalizations.of.tr("ttsSpeechFailedVoice")
        color: notice.colors.text
        font.pixelSize: 13 * notice.textScale
    }
    Text {
        objectName: "ttsFailureDetail"
        visible: text !== ""
        width: notice.width - notice.leftPadding - notice.rightPadding
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        text: TtsPlayback.failureDetail
        color: notice.colors.textSecondary
        font.pixelSize: 12 * notice.textScale
    }
    Row {
        topPadding: 4
        spacing: 20
        Link {
            objectName: "ttsFailureSystemVoices"
            text: AppLocalizations.of.tr("ttsSpeechFailedSystemVoices")
            onTapped: Navigation.push("/tts-system-voices")
        }
        Link {
            objectName: "ttsFailureOfflineVoices"
            text: AppLocalizations.of.tr("ttsSpeechFailedOfflineVoices")
            onTapped: Navigation.push("/tts-voices")
        }
    }
}

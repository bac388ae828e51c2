import Qt 4.7
import "old"
import Qt.labs.particles 1.0
FontLoader { name: "Sans"; property bool r: status == FontLoader.Ready; Keys.onPressed: event.accepted = true }

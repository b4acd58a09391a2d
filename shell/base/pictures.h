#pragma once
// The pictures the shell draws itself instead of shipping image files: the message pictures of
// the error window and the in-application balloon, and the program's icon for the tray while the
// main window has given none. Drawn with QPainter, so they look the same on every desktop and in
// the offscreen test platform.
#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace beacon {

enum class MessagePictureKind { Information, Warning, Critical };

// The picture of the kind, centred in a transparent pixmap of the size.
QPixmap MessagePicture(MessagePictureKind kind, QSize size);

// The program's own icon (a beacon on a blue tile) in the usual icon sizes.
QIcon ProgramIcon();

} // namespace beacon

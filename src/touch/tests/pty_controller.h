// SPDX-License-Identifier: MIT
#ifndef DORIX_PTY_CONTROLLER_H
#define DORIX_PTY_CONTROLLER_H

#include <QByteArray>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// A serial touch controller of the touchkit kind on a pseudo-terminal: the code under test opens
// the slave by its path; the test writes the controller's packets into the master.
class PtyController
{
public:
    PtyController()
    {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        path = name;
        // A new pty is in canonical mode and would hold bytes back until a newline.
        termios mode = {};
        ::tcgetattr(master, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(master, TCSANOW, &mode);
    }
    ~PtyController()
    {
        hangUp();
        if (slave >= 0)
            ::close(slave);
    }
    PtyController(const PtyController &) = delete;
    PtyController &operator=(const PtyController &) = delete;

    bool valid() const { return master >= 0; }

    bool send(const QByteArray &bytes)
    {
        return ::write(master, bytes.constData(), bytes.size()) == bytes.size();
    }

    static QByteArray packet(bool touched, int x, int y)
    {
        const char bytes[] = {char(0x80 | (touched ? 1 : 0)), char((x >> 7) & 0x0f), char(x & 0x7f),
                              char((y >> 7) & 0x0f), char(y & 0x7f)};
        return QByteArray(bytes, sizeof bytes);
    }

    void hangUp()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }

    QByteArray path;

private:
    int master = -1;
    int slave = -1;
};

#endif

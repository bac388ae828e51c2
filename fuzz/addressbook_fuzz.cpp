// SPDX-License-Identifier: MIT
// libFuzzer target for the address book: arbitrary bytes as one line through the parser, and as
// a whole file through the model's reading and a search. Built with AddressSanitizer, so a byte
// written past any buffer ends the run.

#include "addressbook_parser.h"
#include "qml_addrmodel.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Heap buffers of exactly the documented widths: AddressSanitizer sees every byte past them.
struct Buffers {
    std::unique_ptr<char[]> name{new char[ADDR_NAME_SIZE]};
    std::unique_ptr<char[]> phone{new char[ADDR_PHONE_SIZE]};
    std::unique_ptr<char[]> addr{new char[ADDR_ADDR_SIZE]};
    std::unique_ptr<char[]> group{new char[ADDR_GROUP_SIZE]};
};

void parseOneLine(const uint8_t *data, size_t size)
{
    std::unique_ptr<char[]> line(new char[size + 1]);
    std::memcpy(line.get(), data, size);
    line[size] = '\0';
    Buffers buffers;
    const int result = read_address_details(line.get(), buffers.name.get(), buffers.phone.get(),
                                            buffers.addr.get(), buffers.group.get());
    check(result == 0 || result == 1);
    if (result == 1) {
        check(std::strlen(buffers.name.get()) < size_t(ADDR_NAME_SIZE));
        check(std::strlen(buffers.phone.get()) < size_t(ADDR_PHONE_SIZE));
        check(std::strlen(buffers.addr.get()) < size_t(ADDR_ADDR_SIZE));
        check(buffers.group[0] == buffers.name[0] && buffers.group[1] == '\0');
        check(buffers.name[0] != '\0' && buffers.phone[0] != '\0');
    }
    check(std::memcmp(line.get(), data, size) == 0);
}

// The whole input as an address-book file, then a search for its first word-ish bytes.
void loadAsFile(const uint8_t *data, size_t size)
{
    const int fd = memfd_create("addressbook", MFD_CLOEXEC);
    if (fd < 0)
        return;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    QmlAddrModel model;
    const bool loaded = model.loadFromFile(QStringLiteral("/proc/self/fd/%1").arg(fd));
    ::close(fd);
    check(loaded);
    check(model.getCurrentCount() == 0);

    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        const QString name = model.data(index, QmlAddrModel::NameRole).toString();
        check(!name.isEmpty() && name.size() < ADDR_NAME_SIZE);
        check(model.data(index, QmlAddrModel::PhoneRole).toString().size() < ADDR_PHONE_SIZE);
        check(model.data(index, QmlAddrModel::AddrRole).toString().size() < ADDR_ADDR_SIZE);
        check(model.data(index, QmlAddrModel::GroupRole).toString() == name.left(1));
    }

    const int all = model.rowCount();
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char *>(data), int(size < 3 ? size : 3));
    model.updateAddress(text);
    check(model.getCurrentCount() == model.rowCount() && model.rowCount() <= all);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString name = model.data(model.index(row, 0), QmlAddrModel::NameRole).toString();
        check(model.isSearchFound(name, text));
    }
    model.updateAddress(QString());
    check(model.rowCount() == all && model.getCurrentCount() == all);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    parseOneLine(data, size);
    loadAsFile(data, size);
    return 0;
}

// Damages a closed SQLite file the way a failing disk does: one page overwritten with bytes that
// no page can begin with.
#pragma once

#include <cstdint>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace movani::test {

// Page numbers count from 1, as SQLite's do.
inline bool damagePage(const QString& path, std::int64_t page, std::int64_t pageSize = 4096) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    if (!file.seek((page - 1) * pageSize)) return false;
    return file.write(QByteArray(static_cast<int>(pageSize), '\xff')) == pageSize;
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace movani::test

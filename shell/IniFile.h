#pragma once
#include <QString>

// Private-profile (INI) files as the program has always used them: a missing file,
// section or key reads as empty; values are cut to 254 characters; writing one key
// keeps every other section, key and comment of the file. Only a regular file up to
// MaxFileSize is settings: anything else reads as empty and is not written, and a write
// that would make the file larger is refused.
namespace IniFile {
constexpr int MaxValueLength = 254;
constexpr qint64 MaxFileSize = 1 << 20;

QString read(const QString& section, const QString& key, const QString& file);
// Returns false when the file cannot be written.
bool write(const QString& section, const QString& key, const QString& value, const QString& file);
}

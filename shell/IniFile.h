#pragma once
#include <QString>

// Private-profile (INI) files as the program has always used them: a missing file,
// section or key reads as empty; values are cut to 254 characters; writing one key
// keeps every other section, key and comment of the file.
namespace IniFile {
constexpr int MaxValueLength = 254;

QString read(const QString& section, const QString& key, const QString& file);
// Returns false when the file cannot be written.
bool write(const QString& section, const QString& key, const QString& value, const QString& file);
}

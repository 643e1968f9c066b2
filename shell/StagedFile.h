#pragma once
#include <QString>

// A file for a writer that needs a path (the PDF printer, SQLite): it is written under a
// temporary name beside its target and takes the target's place in one step only when
// complete, so a cancel or a failure leaves the earlier file as it was and no part of a file.
// Writers of a stream use QSaveFile, which does the same.
class StagedFile {
public:
    // Reserves the temporary name; isValid() is false when the target's folder cannot take it.
    explicit StagedFile(const QString& target);
    ~StagedFile();  // what was never committed is removed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool isValid() const { return !m_temp.isEmpty(); }
    QString path() const { return m_temp; }  // where the writer writes
    QString target() const { return m_target; }
    // Puts the written file in the target's place; false leaves the target as it was.
    bool commit();

private:
    QString m_target, m_temp;
};

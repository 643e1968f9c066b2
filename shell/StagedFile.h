#pragma once
#include <QString>
#include <functional>

// A file for a writer that needs a path (the PDF printer, SQLite): it is written under a
// temporary name beside its target and takes the target's place in one step only when
// complete, so a cancel or a failure leaves the earlier file as it was and no part of a file.
// A target that is a symbolic link is written where the link points, and the link stays.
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
    QString target() const { return m_target; }  // where the file lands: a link's target

    // Tells whether the written file at the given path is whole, for a writer that does not
    // report what the disk refused.
    using WholeCheck = std::function<bool(const QString& path)>;
    // Puts the written file in the target's place once it passes the check and is on the
    // disk; false leaves the target as it was.
    bool commit(const WholeCheck& whole = {});

private:
    QString m_target, m_temp;
};

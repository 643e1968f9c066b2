#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// The one way the program writes a file: under a temporary name beside its target, taking the
// target's place in one step only when complete on the disk, so a cancel or a failure leaves
// the earlier file as it was and no part of a file. A target that is a symbolic link is
// written where the link points, and the link stays; a circle of links or a chain of more
// than 40 is refused, and so is an earlier file its owner may not write (made read-only).
class StagedFile {
public:
    // Reserves the temporary name; isValid() is false when the target's folder cannot take it
    // or the target is read-only.
    explicit StagedFile(const QString& target);
    ~StagedFile();  // what was never committed is removed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool isValid() const { return !m_temp.isEmpty(); }
    QString path() const { return m_temp; }  // where a writer that needs a path writes
    QString target() const { return m_target; }  // where the file lands: a link's target

    // For a writer of bytes: adds them to the file; false once the disk refused any.
    bool write(const QByteArray& bytes);

    // Tells whether the written file at the given path is whole, for a writer that does not
    // report what the disk refused.
    using WholeCheck = std::function<bool(const QString& path)>;
    // Puts the written file in the target's place once it is on the disk, as long as all that
    // write() was given, and passes the check; false leaves the target as it was.
    bool commit(const WholeCheck& whole = {});

    // The file at target becomes these bytes, or stays as it was: false.
    static bool writeFile(const QString& target, const QByteArray& bytes);

private:
    QString m_target, m_temp;
    int m_fd = -1;
    bool m_streamed = false;  // written by write()
    qint64 m_written = 0;
    bool m_refused = false;  // a write() the disk did not take whole
};

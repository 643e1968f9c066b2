#pragma once
#include <QList>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <stdexcept>

class QWidget;

// What the other subsystems take from the customers: the picker, the read-only customer
// view and the attachment list. Nothing else of this folder is meant to be included.

// ---- Customer picker --------------------------------------------------------------------

struct PickedCustomer {
    qint64 id = 0;
    QString name;
};

// Shows the customer picker ("选择客户") modally; the chosen customer, or nothing when the
// user closed the picker without choosing. Each caller writes the result into its own boxes.
std::optional<PickedCustomer> PickCustomer(QWidget* parent);

// ---- Read-only customer view ------------------------------------------------------------

// Shows the customer editor for one customer with the caption "查看客户信息" and its save
// button disabled. A customer that does not exist gets "没有找到数据。".
void ShowCustomerReadOnly(QWidget* parent, qint64 customerId);

// ---- Attachments ------------------------------------------------------------------------

// One listed file: the file whose bytes a save stores, and the name shown and stored.
struct AttachmentFile {
    QString path;
    QString name;
};

// A listed file that exists but cannot be opened for reading (typically held open by
// another program). The customer save shows "附件无法上传，请确认附件未被打开。" for it.
class AttachmentUnreadable : public std::runtime_error {
public:
    explicit AttachmentUnreadable(const QString& path);
    QString path() const { return m_path; }
private:
    QString m_path;
};

// The attachment list of an owner's dialog: one item per file, in the order added, each
// with its file's icon. Double-click opens the selected file with its associated program.
class AttachmentList : public QListWidget {
    Q_OBJECT
public:
    explicit AttachmentList(QWidget* parent = nullptr);

    // Adds a file; a path already listed gives "此文件已经添加。" and returns false.
    bool addAttachment(const QString& path, const QString& name);
    // The add button: the open-file dialog ("打开", "所有文件|*.*"), then addAttachment.
    void addFromDialog();
    // The remove button: asks "确定删除吗？" and removes the selected item. Files and stored
    // rows are untouched until the owner is saved.
    void removeSelected();
    // Opens the selected file with its associated program; "无法打开 ’path’" when that fails.
    void openSelected();
    // Lists temporary copies (as CopyAttachmentsToTemp gives them), named without their prefix.
    void addCopies(const QStringList& copyPaths);
    // Empties the list, then copies the stored files of the link key and lists the copies.
    void loadStored(const QString& linkKey);

    QList<AttachmentFile> files() const;
};

// Writes every stored file of the link key into the program's temp folder (created when
// missing) as "<id>■〓<name>" and returns the copies' paths in stored order.
QStringList CopyAttachmentsToTemp(const QString& linkKey);
// The name a copy is listed under: its file name without folder and without the program's
// own "<id>■〓" prefix (a "■〓" inside the stored name stays).
QString AttachmentNameOfCopy(const QString& copyPath);

// Replaces every stored file of the link key by the listed files, in list order. Call it
// inside the owner's Db::Transaction: it throws on a file that cannot be read
// (AttachmentUnreadable, or std::runtime_error for a missing file) and the owner's
// rollback then keeps the old rows. An empty link key is refused (throws).
void RewriteAttachmentRows(const QString& linkKey, const QList<AttachmentFile>& files);
// Deletes every stored file of the link key; an empty key deletes nothing.
void DeleteAttachmentRows(const QString& linkKey);

#pragma once
#include <QString>

class QWidget;

// Small shared procedures.
QString NewGuidText();
QString KeepAlnum(const QString& text);
// Selects the whole text of a line edit, text edit or combo box.
void SelectAllText(QWidget* control);
// Empties the folder (its files; subfolders stay) and makes sure it exists.
void ClearFolder(const QString& path);
// The target holds exactly the source's bytes; throws std::runtime_error on failure,
// also for an empty source.
void CopyFileBytes(const QString& source, const QString& target);
bool IsValueInUse(int id, const QString& table, const QString& column);
bool HasPurview(const QString& account, int purviewId);
// Case-insensitive search for the pattern anywhere in the text.
bool RegexTest(const QString& pattern, const QString& text);

// The e-mail pattern the dialogs test addresses with.
inline const char* EmailPattern = "\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*";
// "邮箱不正确。正确邮箱格式如:" and an example address, when an address fails EmailPattern.
QString EmailFormatText();
// "对不起，你没有权限(请与系统管理员联系)。", or AccountGoneText() when the signed-in
// account has been deleted meanwhile.
QString NoPurviewText();

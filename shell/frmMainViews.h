#pragma once
#include <QString>

// The main window's code-list views: tree key, code-list group and caption. Shared by the
// view switch and the edit dispatch.
struct DictionaryView {
    const char* key;
    int group;
    const char* caption;
};

inline constexpr DictionaryView DictionaryViews[] = {
    {"khlx", 2, "客户类型"},  {"fkfs", 3, "付款方式"},  {"hblx", 4, "货币类型"},  {"shbz", 5, "审核标志"},
    {"htzt", 6, "合同状态"},  {"ywlx", 7, "业务类型"},  {"bglx", 24, "变更类型"}, {"jsfs", 25, "结算方式"},
    {"jsxz", 26, "结算性质"}, {"jlfs", 32, "交流方式"}, {"zycd", 37, "重要程度"},
};

// The view of a key, or nullptr.
inline const DictionaryView* dictionaryView(const QString& key)
{
    for (const DictionaryView& d : DictionaryViews)
        if (key == QLatin1String(d.key)) return &d;
    return nullptr;
}

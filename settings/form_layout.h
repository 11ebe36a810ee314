#pragma once
// Helpers for laying out the settings window's pages at fixed positions.
#include <QGroupBox>
#include <QStringList>
#include <QWidget>

namespace wk {

template <class W>
W* Place(W* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, width, height);
    return w;
}

inline QGroupBox* NewGroup(QWidget* parent, const char* name, int left, int top, int width,
                           int height) {
    auto* g = new QGroupBox(parent);
    g->setObjectName(name);
    return Place(g, left, top, width, height);
}

inline QWidget* NewPage(const char* name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    return w;
}

// Item texts "0", "1", ... until the window's texts are put on.
inline QStringList Numbers(int n) {
    QStringList items;
    for (int i = 0; i < n; ++i) items << QString::number(i);
    return items;
}

}  // namespace wk

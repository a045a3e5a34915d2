// The three controls that paint their own text, each with a text to set and
// what a screen reader is to read of it: one table for every test of how
// they appear to assistive technology.
#pragma once

#include "platform/accellabel.h"
#include "platform/coolmenulabel.h"
#include "platform/shadowlabel.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <ostream>

struct PaintedLabelCase
{
    const char *name;
    std::function<QWidget *()> make;
    std::function<void(QWidget *, const QString &)> set;
    const char *text;
    const char *read; // what a screen reader is to say
};

inline void PrintTo(const PaintedLabelCase &c, std::ostream *os)
{
    *os << c.name;
}

inline const PaintedLabelCase paintedLabelCases[] = {
    {"ServerLabel", [] { return new platform::ShadowLabel; },
     [](QWidget *w, const QString &t) { static_cast<platform::ShadowLabel *>(w)->setText(t); },
     " [ Remote Server ]  Training GDB ", " [ Remote Server ]  Training GDB "},
    {"StatusLabel", [] { return new platform::AccelLabel; },
     [](QWidget *w, const QString &t) { static_cast<platform::AccelLabel *>(w)->setText(t); },
     "Master & Details && Notes", "Master  Details & Notes"},
    {"CaptionStrip", [] { return new platform::CoolMenuLabel; },
     [](QWidget *w, const QString &t) { static_cast<platform::CoolMenuLabel *>(w)->setCaption(t); },
     "Varnel POS Data Utility", "Varnel POS Data Utility"},
};

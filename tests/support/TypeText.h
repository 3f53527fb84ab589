#pragma once

#include <QString>

class QWidget;

// Types the text into the widget one key press a character, also characters beyond ASCII
// (QTest::keyClicks takes ASCII only), the way a keyboard layout delivers them.
void typeText(QWidget *widget, const QString &text);

/*
 * A spin box kept to its arrows, with its text hidden.
 */
#include "ui/Stepper.h"

#include <QLineEdit>

Stepper::Stepper(QWidget* parent) : QSpinBox(parent) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    lineEdit()->setVisible(false);
    setFixedWidth(kWidth);
}

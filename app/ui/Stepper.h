// Up and down arrows that step a number shown in a field beside them: a spin
// box whose own text is hidden, so the number appears once, in the field.
#pragma once

#include <QSpinBox>

class Stepper : public QSpinBox {
    Q_OBJECT

public:
    static constexpr int kWidth = 22;

    explicit Stepper(QWidget* parent = nullptr);
};

#pragma once

#include "forms/form.h"

// A picture of an input-method tool palette in the bottom-right corner of the screen's work
// area.
class Form3 : public Form {
    Q_OBJECT
public:
    Form3();

    void placeOnScreen() override;

protected:
    void load() override;
};

#pragma once

#include "forms/form.h"

// A picture of an input-method tool palette in the bottom-right corner of the screen.
class Form3 : public Form {
    Q_OBJECT
public:
    Form3();

protected:
    void load() override;
};

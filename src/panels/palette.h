#pragma once

#include "forms/form.h"

class Program;

// A picture of an input-method tool palette in the bottom-right corner of the screen.
class Form3 : public Form {
    Q_OBJECT
public:
    explicit Form3(Program&);

protected:
    void load() override;
};

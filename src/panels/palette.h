#pragma once

#include "platform/form.h"

class Program;

class Form3 : public Form {
    Q_OBJECT
public:
    explicit Form3(Program& program);

private:
    Program& m_program;
};

/*
 * Declares a form bound for life to the Program passed in, which must outlast it.
 */
#pragma once

#include "platform/form.h"

class Program;

class Form2 : public Form {
    Q_OBJECT
public:
    explicit Form2(Program& program);

private:
    Program& m_program;
};

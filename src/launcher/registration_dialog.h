/*
 * Declares a form tied to one Program by reference; the Program has to live longer than the form.
 */
#pragma once

#include "platform/form.h"

class Program;

class Form6 : public Form {
    Q_OBJECT
public:
    explicit Form6(Program& program);

private:
    Program& m_program;
};

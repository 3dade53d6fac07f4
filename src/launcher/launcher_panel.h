/*
 * Declares a form that holds a reference to the Program given to it, so that Program must outlive
 * the form.
 */
#pragma once

#include "platform/form.h"

class Program;

class Form5 : public Form {
    Q_OBJECT
public:
    explicit Form5(Program& program);

private:
    Program& m_program;
};

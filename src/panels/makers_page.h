/*
 * Declares a form that refers to its Program without owning it; the Program must outlive it.
 */
#pragma once

#include "platform/form.h"

class Program;

class Form4 : public Form {
    Q_OBJECT
public:
    explicit Form4(Program& program);

private:
    Program& m_program;
};

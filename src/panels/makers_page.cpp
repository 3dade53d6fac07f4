#include "panels/makers_page.h"

#include "core/program.h"

Form4::Form4(Program& program) : m_program(program) {
    setObjectName(QStringLiteral("Form4"));
}

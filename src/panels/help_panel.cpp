#include "panels/help_panel.h"

#include "core/program.h"

Form2::Form2(Program& program) : m_program(program) {
    setObjectName(QStringLiteral("Form2"));
}

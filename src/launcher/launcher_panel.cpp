#include "launcher/launcher_panel.h"

#include "core/program.h"

Form5::Form5(Program& program) : m_program(program) {
    setObjectName(QStringLiteral("Form5"));
}

#include "launcher/registration_dialog.h"

#include "core/program.h"

Form6::Form6(Program& program) : m_program(program) {
    setObjectName(QStringLiteral("Form6"));
}

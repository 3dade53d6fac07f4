#include "panels/palette.h"

#include "core/program.h"

Form3::Form3(Program& program) : m_program(program) {
    setObjectName(QStringLiteral("Form3"));
}

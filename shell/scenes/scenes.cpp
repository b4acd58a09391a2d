/*
 * Checks and stores scene registrations. A name must be a plain file name and not already
 * registered, and the scene must have a builder; otherwise std::logic_error is thrown and nothing
 * is stored. Each stored scene takes the part last given to SetPart.
 */
#include "shell/scenes/scenes.h"

#include <QRegularExpression>
#include <stdexcept>

namespace beacon {

void SceneRegistry::Add(const QString& name, std::function<std::unique_ptr<QWidget>()> build)
{
    // The name must start with a lower-case letter or digit. "shell-report-window" passes, while
    // "Shell-x" or "-x" is rejected.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9][a-z0-9_-]*$"));
    if (!plain.match(name).hasMatch())
        throw std::logic_error("scene name is not a plain file name: " + name.toStdString());
    for (const Scene& scene : m_scenes) {
        if (scene.name == name)
            throw std::logic_error("scene registered twice: " + name.toStdString());
    }
    if (!build)
        throw std::logic_error("scene without a builder: " + name.toStdString());
    m_scenes.push_back(Scene{name, m_part, std::move(build)});
}

} // namespace beacon

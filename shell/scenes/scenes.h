#pragma once
// Scenes: every window of the program built on fixture data and saved as a picture, so people
// review the windows from the pictures and every window is rendered on every test run. A library
// offers its scenes through one function, RegisterXxxScenes(SceneRegistry&), named in its
// CMakeLists.txt with beacon_scenes(); the scenes program (beacon_scenes) calls every such
// function, builds each scene offscreen, shows it, grabs it and writes <name>.png. The build calls
// each function under the name of its part of the program, which lets the program render one part.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace beacon {

struct Scene
{
    QString name;  // the picture's file name without ".png": lower case, digits, "-" and "_"
    QString part;  // the part of the program that registered it (shell, calendar, a module ...)
    std::function<std::unique_ptr<QWidget>()> build;
};

class SceneRegistry
{
public:
    // The part whose scenes the following Add calls register.
    void SetPart(const QString& part) { m_part = part; }
    // Adds a scene; std::logic_error for a name that is not a plain file name or is taken.
    void Add(const QString& name, std::function<std::unique_ptr<QWidget>()> build);
    const std::vector<Scene>& Scenes() const { return m_scenes; }

private:
    QString m_part;
    std::vector<Scene> m_scenes;
};

} // namespace beacon

#pragma once

class Prompter;

// Start-up shared by the windows and the command line: settings, work folder, display scale.
// False when the program must end (the reason was shown through the prompter).
bool StartApplication(Prompter& prompter);

// The exit sequence: closes what start-up and the program opened.
void ExitApplication();

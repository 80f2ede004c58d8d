#include "Shell/Menu.h"

int Gmenu_Create(void)
{
    return 1;
}

void Menu_Draw(Menu*)
{
}

int Keys_Save(void)
{
    return 1;
}

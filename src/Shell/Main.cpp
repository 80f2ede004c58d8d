// The program's entry: everything it does lives in the shell library.
int main(int, char**)
{
    return 0;
}

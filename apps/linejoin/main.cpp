// LINEJOIN: joins the history files and logs of several mailer lines into one.
int main() { return 0; }

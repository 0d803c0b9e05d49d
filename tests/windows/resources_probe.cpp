// A program that carries the wrong resources (resources_probe.rc), for the resource
// check to show that it sees each fault.
int main() {}

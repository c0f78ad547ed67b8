// The slideshow executable (front ends arrive with their own work).
int main() { return 0; }

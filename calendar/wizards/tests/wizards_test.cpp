int placeholder_w;

// Linked after the page's program: lets the page's script see when an asynchronous main()
// returns (the runtime does not call exit for it).
Module['quarrowAsyncify'] = Asyncify;

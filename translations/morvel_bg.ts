<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="bg_BG">
<context>
    <name>QtDialogs</name>
    <message>
        <source>Confirm</source>
        <comment>The title of a question box, whose buttons are Qt&apos;s own (Yes, No, Cancel).</comment>
        <translation>Потвърждение</translation>
    </message>
</context>
</TS>

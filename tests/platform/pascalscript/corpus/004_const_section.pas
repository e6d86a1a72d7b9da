const
  Max = 10;
  Greeting = 'Hi';
  Half = 0.5;
  Twice = Max * 2;
begin
  Print(Max); Print(Greeting); Print(Half); Print(Twice);
end.
